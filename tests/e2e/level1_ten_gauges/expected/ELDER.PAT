 OUTPUT FROM THE INFILLING/EXTENSION PROGRAM - RAINEX
 THE CONTENTS OF THE FILE ELDER.PAT                               
 AT DATE & TIME Ten gauges: the tenth on a continuation line; March in two season

--------------------------------------------------------------------------------
     ELDER 2012 2019    764.
    ELDER 2012  112   63   23   19   34   48   50   28   64   75  137   87    740 
    ELDER 2013   77   62   21   45   17   66   23   85   46   60  158  120    780 
    ELDER 2014   20   89   84M  64   41   43   48   32   15   78  168   44    726 
    ELDER 2015  139   54   45   74   43   64   37   41   74   41  176   38    826 
    ELDER 2016  134   23   34   83   49   32   52   35   60   74   59   49    684 
    ELDER 2017  109   34   62   36   52   20   49   18   99   41   91   47    658 
    ELDER 2018  103   43   31   60   77   37   40   53   77   66   34  145    766 
    ELDER 2019  127   74  113   23   45   30   58   52   71  155   95   95    938 

 AVERAGE       102   55   51   50   44    0    0    0    0    0    0    0    764

 STD DEVN       36   20   30   22   15    0    0    0    0    0    0    0     82
