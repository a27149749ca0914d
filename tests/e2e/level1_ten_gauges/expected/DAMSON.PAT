 OUTPUT FROM THE INFILLING/EXTENSION PROGRAM - RAINEX
 THE CONTENTS OF THE FILE DAMSON.PAT                              
 AT DATE & TIME Ten gauges: the tenth on a continuation line; March in two season

--------------------------------------------------------------------------------
    DAMSON 2012 2019    936.
   DAMSON 2012  192   66   41   29   33   68   50   34   68  105  157  123    966 
   DAMSON 2013   76   83   25   51   20   65   46   82   72   55  222  219   1016 
   DAMSON 2014   29  116   91   76   51   65   63   35   27  104  191   59    907 
   DAMSON 2015  168   97   78   59   70   49   36   46   79   48  176   48    954 
   DAMSON 2016  177   28   44  130M  65   29   56   38  108   57   90   67    889 
   DAMSON 2017   92   35   87   63   54   24   59   22  130   37   92   48    743 
   DAMSON 2018  157   49   36   59   78   49   41   54  100   63   58  216    960 
   DAMSON 2019  164  103   91   35M  71   57   51   49   87  132  116   97   1053 

 AVERAGE       131   72   61   62   55    0    0    0    0    0    0    0    936

 STD DEVN       54   30   25   29   18    0    0    0    0    0    0    0     88
