 OUTPUT FROM THE INFILLING/EXTENSION PROGRAM - RAINEX
 THE CONTENTS OF THE FILE BETA.PAT                                
 AT DATE & TIME Three groups, their results as data                              

--------------------------------------------------------------------------------
      BETA 2001 2006    433.
     BETA 2001   22    0M  50   61   30   14    6    9   20   47   52   66    377 
     BETA 2002   70M  52   37   28   21   12    1    3   33   58   44   60    419 
     BETA 2003   90   67   45   52   25   10    2    7   16   51   69   48    482 
     BETA 2004   83   41   33   40   27   13    3    0   24   39   61   75    439 
     BETA 2005   49   92   51   35   22    9    1    2   19   44   66   59    449 
     BETA 2006   47@  70@    ?    ?    ?    ?    ?    ?    ?    ?    ?    ?      ?

 AVERAGE        60   53    0    0    0    0    0    0    0    0    0    0    433

 STD DEVN       23   28    0    0    0    0    0    0    0    0    0    0     34
