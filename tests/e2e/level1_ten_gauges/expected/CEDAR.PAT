 OUTPUT FROM THE INFILLING/EXTENSION PROGRAM - RAINEX
 THE CONTENTS OF THE FILE CEDAR.PAT                               
 AT DATE & TIME Ten gauges: the tenth on a continuation line; March in two season

--------------------------------------------------------------------------------
     CEDAR 2012 2019    691.
    CEDAR 2012  139   55   21   22   22   51   49   31   38   71  135   96    730 
    CEDAR 2013   45   73   13   50   18   57   23   57   35   55  146  115    687 
    CEDAR 2014   19   79   70   70   40   50   30   34   20  102  155   45    714 
    CEDAR 2015   81   57   37   61   44   38   26   41   61   35  163   25    669 
    CEDAR 2016  139   34   31   88   47   20   37   31   75   50   84   30    666 
    CEDAR 2017  122M  24   53   46   40   26   47   17   61   32   90   33    591 
    CEDAR 2018  106   33   31   65   66   44   36   37   80   57   39  111    705 
    CEDAR 2019   76   60  101   19   44   33   59   38   49  126   89   74    768 

 AVERAGE        90   51   44   52   40    0    0    0    0    0    0    0    691

 STD DEVN       40   18   27   22   13    0    0    0    0    0    0    0     49
