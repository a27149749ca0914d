 OUTPUT FROM THE INFILLING/EXTENSION PROGRAM - RAINEX
 THE CONTENTS OF THE FILE SHORTREC.PAT                            
 AT DATE & TIME Three groups, their results as data                              

--------------------------------------------------------------------------------
    ORTREC 1995 1999    932.
   ORTREC 1995  282@   0*    ?    ?    ?  25@  59@  87@    ?    ?    ?  89@      ?
   ORTREC 1996  216@  35@    ?    ?    ?  93@  80@  31@    ?    ?    ? 127@      ?
   ORTREC 1997   67    6M 107   41   66   99   56   61   84  207   97  275   1166 
   ORTREC 1998   45   18   20   56   94   51    0M  36   99   33   39   43    534 
   ORTREC 1999  105  162   90   68   68   36   73   22   56  102  228   88   1098 

 AVERAGE       143   44    0    0    0   60   53   47    0    0    0  124    932

 STD DEVN       91   60    0    0    0   29   28   23    0    0    0   79    283
