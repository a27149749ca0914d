 OUTPUT FROM THE INFILLING/EXTENSION PROGRAM - RAINEX
 THE CONTENTS OF THE FILE SOUTH.PAT                               
 AT DATE & TIME Level 2: the years 1992 to 1996 only; one file in the wide layout

--------------------------------------------------------------------------------
     SOUTH 1992 1996    780.
    SOUTH 1992  141  104  112   47   61   46   19   80   38  106  152  124   1030 
    SOUTH 1993   39  102   84   26   16   41   12   62   55   82   73  139    731 
    SOUTH 1994  149   42   52   51   27   48M  35   34   72   84   35  189    818 
    SOUTH 1995   61   54   58   70   68   39   28   18   89   42   87   85    699 
    SOUTH 1996   63   46   33   18   46   53   40   22   75   28   72  130    626 

 AVERAGE         0    0    0   42   43   45    0    0    0    0    0    0    780

 STD DEVN        0    0    0   18   19    5    0    0    0    0    0    0    139
