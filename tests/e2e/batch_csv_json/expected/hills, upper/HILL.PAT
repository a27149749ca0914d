 OUTPUT FROM THE INFILLING/EXTENSION PROGRAM - RAINEX
 THE CONTENTS OF THE FILE HILL.PAT                                
 AT DATE & TIME Three groups, their results as data                              

--------------------------------------------------------------------------------
      HILL 1995 1999   1057.
     HILL 1995  192   32  128   32  104   17   77   84  109  171   94  108   1148 
     HILL 1996  181   56   58   45   85   95   76   32  113  119   95  129   1084 
     HILL 1997  105   37   83   50   66   88   53   49  114  196  126  201   1168 
     HILL 1998   45   47   49  101   90   79    0   58  136   53   70   49    777 
     HILL 1999  136  149   90   60   69   33   78   50   44   78  218  103   1108 

 AVERAGE       131   64    0    0    0   62   56   54    0    0    0  118   1057

 STD DEVN       53   43    0    0    0   31   29   16    0    0    0   49    143
