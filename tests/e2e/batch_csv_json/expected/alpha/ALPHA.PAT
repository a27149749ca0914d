 OUTPUT FROM THE INFILLING/EXTENSION PROGRAM - RAINEX
 THE CONTENTS OF THE FILE ALPHA.PAT                               
 AT DATE & TIME Three groups, their results as data                              

--------------------------------------------------------------------------------
     ALPHA 2001 2006    240.
    ALPHA 2001   10    0   31   42   18    9    3    5   12   28   33   40    231 
    ALPHA 2002   30   25   22   15     ?   7    0    2   19   35   26   38       ?
    ALPHA 2003   20   35   28   33   14    6    1    4    9   30   41   29    250 
    ALPHA 2004   40   20   19   24   16    8    2    0   15   22   37   45    248 
    ALPHA 2005   25   45   30   21   13    5    0    1   11   27   39   36    253 
    ALPHA 2006   15   30   26   18   10    4    2    3   14   25   31   42    220 

 AVERAGE        23   25    0    0    0    0    0    0    0    0    0    0    240

 STD DEVN        9   13    0    0    0    0    0    0    0    0    0    0     12
