 OUTPUT FROM THE INFILLING/EXTENSION PROGRAM - RAINEX
 THE CONTENTS OF THE FILE NORTH.PAT                               
 AT DATE & TIME Level 2: the years 1992 to 1996 only; one file in the wide layout

--------------------------------------------------------------------------------
     NORTH 1992 1996    959.
    NORTH 1992  204  108  134   61   68   56   25   75   50  147  196  145   1269 
    NORTH 1993   56  107   84   30   23M  44   12   73   60   94  103  164    850 
    NORTH 1994  166   56   58   61   40   53   40   41   94  108   52  191    960 
    NORTH 1995   88   82   66  106   77   54   30   21   93   57  130  109    913 
    NORTH 1996   90   73   42   22   59   63   56   29   80   31  100  162    807 

 AVERAGE         0    0    0   56   53   54    0    0    0    0    0    0    959

 STD DEVN        0    0    0   29   19    6    0    0    0    0    0    0    163
