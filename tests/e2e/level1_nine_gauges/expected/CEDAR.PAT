 OUTPUT FROM THE INFILLING/EXTENSION PROGRAM - RAINEX
 THE CONTENTS OF THE FILE CEDAR.PAT                               
 AT DATE & TIME Nine gauges: an empty line after each ninth item                 

--------------------------------------------------------------------------------
     CEDAR 2012 2019    638.
    CEDAR 2012   79   26   36   45   29   50   46   63   46  130  101  120    771 
    CEDAR 2013   56   67   55   32   37   29   17   15   33   69   99  106    615 
    CEDAR 2014   97   73   28   38   41   13   38   61   50   25   29   36    529 
    CEDAR 2015   44   29   26   38   64   36   27   59   40   26   34   48    471 
    CEDAR 2016   83   62  101   21   46   32   28   32   22   93  118   49    687 
    CEDAR 2017   67   49   56   46   17   22   34   52   14  108   94   43    602 
    CEDAR 2018   92   62   35   73   45   55M  21   63   68   75   32   40    661 
    CEDAR 2019   66   26   83   54   26   43   28   29   20  102  161  130    768 

 AVERAGE         0    0    0    0   38   35   29    0    0    0    0    0    638

 STD DEVN        0    0    0    0   13   13    8    0    0    0    0    0     99
