 OUTPUT FROM THE INFILLING/EXTENSION PROGRAM - RAINEX
 THE CONTENTS OF THE FILE GORSE.PAT                               
 AT DATE & TIME Ten gauges: the tenth on a continuation line; March in two season

--------------------------------------------------------------------------------
     GORSE 2012 2019    613.
    GORSE 2012  106   49M  22   16   28   37   41   29   43   71  106   66    614 
    GORSE 2013   46   42   11   38   14   45   29   68   45   38  118  142    636 
    GORSE 2014   17  101   63   58   37   48   38   29   13   73  144   35    656 
    GORSE 2015   99   41   32   45   34   36   27   38   45   31   99   24    551 
    GORSE 2016  115   23   30   48   41   17   39   23   50   48   72   26    532 
    GORSE 2017   66   33   48   26   53   22   33   12   52   32   82   40    499 
    GORSE 2018  113   33   21   49   55   34   31   39   82   55   27  157    696 
    GORSE 2019  102   63   64   22   41   30   54   50   53   98   81   62    720 

 AVERAGE        83   48   36   37   37    0    0    0    0    0    0    0    613

 STD DEVN       33   22   18   13   12    0    0    0    0    0    0    0     74
