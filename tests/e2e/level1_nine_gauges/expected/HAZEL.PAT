 OUTPUT FROM THE INFILLING/EXTENSION PROGRAM - RAINEX
 THE CONTENTS OF THE FILE HAZEL.PAT                               
 AT DATE & TIME Nine gauges: an empty line after each ninth item                 

--------------------------------------------------------------------------------
     HAZEL 2012 2019    961.
    HAZEL 2012  174   34   37   84   35   79   64   91   55  168  138  229   1188 
    HAZEL 2013   68  116   63   64   48   52   18   25   44  156  158  154    966 
    HAZEL 2014  134  101   30   54   64   21   53   87   77   41   59   51    772 
    HAZEL 2015   61   55   32   70   65M  52   51  104   80   29   63   48    710 
    HAZEL 2016  119  133  149   39   41M  52   42   43   47  146  239   60   1110 
    HAZEL 2017   81   66   68   97   17   50   76   68   22  150  181   49    925 
    HAZEL 2018  137   70   56  117  101   94   38   71   88  112   53   45    982 
    HAZEL 2019   91   26  144   57   30   57   56   36   31  196  162  150   1036 

 AVERAGE         0    0    0    0   50   57   49    0    0    0    0    0    961

 STD DEVN        0    0    0    0   24   20   16    0    0    0    0    0    149
