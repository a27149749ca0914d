 OUTPUT FROM THE INFILLING/EXTENSION PROGRAM - RAINEX
 THE CONTENTS OF THE FILE BIRCH.PAT                               
 AT DATE & TIME Ten gauges: the tenth on a continuation line; March in two season

--------------------------------------------------------------------------------
     BIRCH 2012 2019   1121.
    BIRCH 2012  184  120   34   28   43   73   70   57   75   86  257  114   1141 
    BIRCH 2013  109   75   40M  73   30   99   49   93   71   61  248  209   1157 
    BIRCH 2014   30  162M 152   87   74   80   50   52   21  112  259   75   1154 
    BIRCH 2015  165  117   79  104   68   74   52   60   95   85  245   59   1203 
    BIRCH 2016  179   55   46   98   79   39   50   36  113   90   89   64    938 
    BIRCH 2017  133   57  102   46   83   26   50   22  151   61  141   60    932 
    BIRCH 2018  217   53   43   69   69   79   51   62  126   99   60  186   1114 
    BIRCH 2019  157  152  129   37   80   66   94   67   96  183  157  117   1335 

 AVERAGE       146   98   78   67   65    0    0    0    0    0    0    0   1121

 STD DEVN       53   41   42   26   17    0    0    0    0    0    0    0    124
