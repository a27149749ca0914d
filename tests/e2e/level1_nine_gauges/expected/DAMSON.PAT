 OUTPUT FROM THE INFILLING/EXTENSION PROGRAM - RAINEX
 THE CONTENTS OF THE FILE DAMSON.PAT                              
 AT DATE & TIME Nine gauges: an empty line after each ninth item                 

--------------------------------------------------------------------------------
    DAMSON 2012 2019    890.
   DAMSON 2012  123   34   41   65   41   73   58   67   49  127  144  136    958 
   DAMSON 2013   76   83   70   49   52   49   21   22   60  148  140  190    960 
   DAMSON 2014  173  144   28   42   70   16   55   53   64   29   40   42    756 
   DAMSON 2015   56   59   30   69   61   49   47   95   71   36   41   66    680 
   DAMSON 2016   80   94  139   28   40   62   31   34   35  141  147   87    918 
   DAMSON 2017   86   81   60   67   17   35   57   64   20  169  181   58    895 
   DAMSON 2018  143   64   38   69   61   85   33M  91   93   87   47   57    868 
   DAMSON 2019  117   31  117   54   37   45   49M  35   37  196  234  135   1087 

 AVERAGE         0    0    0    0   47   51   43    0    0    0    0    0    890

 STD DEVN        0    0    0    0   15   20   12    0    0    0    0    0    118
