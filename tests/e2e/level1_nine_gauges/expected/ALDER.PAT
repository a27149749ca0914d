 OUTPUT FROM THE INFILLING/EXTENSION PROGRAM - RAINEX
 THE CONTENTS OF THE FILE ALDER.PAT                               
 AT DATE & TIME Nine gauges: an empty line after each ninth item                 

--------------------------------------------------------------------------------
     ALDER 2012 2019    795.
    ALDER 2012  152   28   35   49   32M  55   56   75   61  125  108  154    930 
    ALDER 2013   58   71   55   52   39   29   14   21   57   87  126  171    780 
    ALDER 2014  107  123   35   51   45   19   49   72   59   31   50   41    682 
    ALDER 2015   74   42   42   54   63   44   51   95   77   32   48   48    670 
    ALDER 2016   70  108  125   27   55   42   28   29   42  120  130   55    831 
    ALDER 2017   55   86   75   51   19   29   62   46   26   98  143   50    740 
    ALDER 2018  103   88   39   91   59   63   36   76   91   90   48   46    830 
    ALDER 2019  101   33   77   60   20   42   38   32   23  114  185  178    903 

 AVERAGE         0    0    0    0   41   40   41    0    0    0    0    0    795

 STD DEVN        0    0    0    0   15   13   14    0    0    0    0    0     89
