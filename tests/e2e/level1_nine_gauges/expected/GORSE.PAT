 OUTPUT FROM THE INFILLING/EXTENSION PROGRAM - RAINEX
 THE CONTENTS OF THE FILE GORSE.PAT                               
 AT DATE & TIME Nine gauges: an empty line after each ninth item                 

--------------------------------------------------------------------------------
     GORSE 2012 2019    550.
    GORSE 2012   82   27   21   38   24   41   33   59   39   73   95   98    630 
    GORSE 2013   60   43   47   34   29   26M  14   15   31   62   96  100    557 
    GORSE 2014   74   80   23   24   43   12   32   49   29   16   36   31    449 
    GORSE 2015   45   40   25   42   46   37   37   55   45   25   34   41    472 
    GORSE 2016   55   76   79   16   34   37   20   18   26   95   91   46    593 
    GORSE 2017   44   56   47   35   13   18   29   31   19  101  102   33    528 
    GORSE 2018  100   40   28   45   38   60   19   42   50   69   29   27    547 
    GORSE 2019   67   23   66   40   20   41   32   23   22  103  103   85    625 

 AVERAGE         0    0    0    0   30   34   27    0    0    0    0    0    550

 STD DEVN        0    0    0    0   10   14    7    0    0    0    0    0     61
