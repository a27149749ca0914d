 OUTPUT FROM THE INFILLING/EXTENSION PROGRAM - RAINEX
 THE CONTENTS OF THE FILE HAZEL.PAT                               
 AT DATE & TIME Ten gauges: the tenth on a continuation line; March in two season

--------------------------------------------------------------------------------
     HAZEL 2012 2019   1029.
    HAZEL 2012  149   90   37   36   48   89   78   37   84   97  211   98   1054 
    HAZEL 2013   79  104   19   51   24   68   40   93   56   54  200  183    971 
    HAZEL 2014   35  153  137   98   64M  72   69   47   18  123  256   71   1143 
    HAZEL 2015  137   75   52   59M  51   88   49   49   68   79  213   58    978 
    HAZEL 2016  160   49   48  117   76   39   55   50   79   76   97   58    904 
    HAZEL 2017  154   37   82   54   70   33   65   25  117   46  153   72    908 
    HAZEL 2018  192   49   38   88   69   57   50   59  141   91   46  182   1062 
    HAZEL 2019  133  126  107   39   84   40   82   76   88  179  150  110   1214 

 AVERAGE       129   85   65   67   60    0    0    0    0    0    0    0   1029

 STD DEVN       46   38   37   27   17    0    0    0    0    0    0    0    103
