 OUTPUT FROM THE INFILLING/EXTENSION PROGRAM - RAINEX
 THE CONTENTS OF THE FILE ELDER.PAT                               
 AT DATE & TIME Nine gauges: an empty line after each ninth item                 

--------------------------------------------------------------------------------
     ELDER 2012 2019    736.
    ELDER 2012  134   28   26   44   29   71   57   60   48  116  126  142    881 
    ELDER 2013   61   71   42   42   29   39   16   26   40   91  145  161    763 
    ELDER 2014   89  119   31   48   52   16   56   51   35   30   49   26    602 
    ELDER 2015   63   42   29   50   64   56   38   67   62   23   47   36    577 
    ELDER 2016   89   65   82   30   45   41   35   26   35  106  137   48    739 
    ELDER 2017   63   54   55   56   18   26   57M  37   25   92  123   38    644 
    ELDER 2018  133   59   29   80   72   66   29   74   81   67   28   55    773 
    ELDER 2019   98   27  105   45   26   43   44   36   27  154  171  136    912 

 AVERAGE         0    0    0    0   41   44   41    0    0    0    0    0    736

 STD DEVN        0    0    0    0   18   17   13    0    0    0    0    0    115
