 OUTPUT FROM THE INFILLING/EXTENSION PROGRAM - RAINEX
 THE CONTENTS OF THE FILE BIRCH.PAT                               
 AT DATE & TIME Nine gauges: an empty line after each ninth item                 

--------------------------------------------------------------------------------
     BIRCH 2012 2019   1034.
    BIRCH 2012  149   43   35   97   54  109   59   79   56  144  114  231   1170 
    BIRCH 2013   90  118   92   55   43   44   18   32   50  122  200  189   1053 
    BIRCH 2014  210  172   42   50   85M  18   82   81   60   30   53   45    928 
    BIRCH 2015   65   53   40   63   88   73   67   89   67   35   48   69    757 
    BIRCH 2016  109  106  114   39   64   70   50   49   35  142  209   94   1081 
    BIRCH 2017   88   94   71   74   28   34M  68   67   24  173  153   71    945 
    BIRCH 2018  147   93   61   95   92   82   39  117   96  132   48   63   1065 
    BIRCH 2019  140   35  140   69   26   61   40   42   40  205  267  213   1278 

 AVERAGE         0    0    0    0   60   61   52    0    0    0    0    0   1034

 STD DEVN        0    0    0    0   24   27   19    0    0    0    0    0    148
