 OUTPUT FROM THE INFILLING/EXTENSION PROGRAM - RAINEX
 THE CONTENTS OF THE FILE SOUTH.PAT                               
 AT DATE & TIME Level 0: 1960-1965, before the record of LATE starts             

--------------------------------------------------------------------------------
     SOUTH 1960 1965    882.
    SOUTH 1960  146  104   48   69   39   44   35   65   59  127   85  102    923 
    SOUTH 1961  121  145   67   59   40   42   36   37   76   90   52   76    841 
    SOUTH 1962   62  124   70   66   73   41   36   30   52  112   67  138    871 
    SOUTH 1963   62  113   66   41   45   38   63   36   74   66   57  102    763 
    SOUTH 1964   80  128   78   47   52   76   48*  69   46  116   96   65    901*
    SOUTH 1965  137  113   73   45   79   40   70   49   76  115   81  120    998 

 AVERAGE       101  121    0    0    0   46   48   47    0    0    0  100    882

 STD DEVN       34   13    0    0    0   13   13   14    0    0    0   24     72
