 OUTPUT FROM THE INFILLING/EXTENSION PROGRAM - RAINEX
 THE CONTENTS OF THE FILE ALDER.PAT                               
 AT DATE & TIME Ten gauges: the tenth on a continuation line; March in two season

--------------------------------------------------------------------------------
     ALDER 2012 2019    862.
    ALDER 2012  147   73   24   27   37   70   59   40   69   92  156  122    916 
    ALDER 2013   66   58   20M  53   26   57   36   69   43   74  186  166    854 
    ALDER 2014   31  101  123   76   64   47   47   33   21   89  135   44    811 
    ALDER 2015   99   84   47   61   55   47   41   40   77   47  146   43    787 
    ALDER 2016  163   39   43  109   56   22   39   41  102   68   65   43    790 
    ALDER 2017  122   33   63   44   68   29   46   18   98   40  127   41    729 
    ALDER 2018  139   47   33   79   79   52   41   63  116   65   51  139    904 
    ALDER 2019  126  115  107   34   54   52   52   58   78  171  135  128   1110 

 AVERAGE       111   68   57   60   54    0    0    0    0    0    0    0    862

 STD DEVN       41   27   35   25   15    0    0    0    0    0    0    0    110
