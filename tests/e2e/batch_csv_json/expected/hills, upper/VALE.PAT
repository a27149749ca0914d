 OUTPUT FROM THE INFILLING/EXTENSION PROGRAM - RAINEX
 THE CONTENTS OF THE FILE VALE.PAT                                
 AT DATE & TIME Three groups, their results as data                              

--------------------------------------------------------------------------------
      VALE 1995 1999    674.
     VALE 1995  151   20   63   19   71   11   48   45   79  126   54   61    748 
     VALE 1996  118M  39   39   30   65   52   41   21   70   62   51   78    666 
     VALE 1997   68   26   60   34   38   47   34   29   77  140   87  131    771 
     VALE 1998   28   31   31   77   52   48    0   43   89   27   41   36*   503*
     VALE 1999   75   88   59   41   38   20   46   33   35   52  125   74    686 

 AVERAGE        88   40    0    0    0   35   33   34    0    0    0   76    674

 STD DEVN       42   24    0    0    0   16   17    8    0    0    0   31     94
