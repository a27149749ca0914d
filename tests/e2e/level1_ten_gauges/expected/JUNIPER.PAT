 OUTPUT FROM THE INFILLING/EXTENSION PROGRAM - RAINEX
 THE CONTENTS OF THE FILE JUNIPER.PAT                             
 AT DATE & TIME Ten gauges: the tenth on a continuation line; March in two season

--------------------------------------------------------------------------------
   JUNIPER 2012 2019    772.
  JUNIPER 2012  143   77   20   15   36   50   43   32   50   80  151   88    785 
  JUNIPER 2013   70   55   17   54   21   55   23   81   37   59  126  144    742 
  JUNIPER 2014   26  107   66   61   42   43   33   25   19   99  145   31    697 
  JUNIPER 2015  122   77   55   57   51   53   23   39   67   39  125   31    739 
  JUNIPER 2016  117   26   80M  91   49   21   48   34   53   65   55   49    688 
  JUNIPER 2017   97   40  195   32   53   26   39   18   77   38   81   39    735 
  JUNIPER 2018  201M  53   30   68   64   38   29   63  103   65   34  162    910 
  JUNIPER 2019  120   74   78   22   49   34   62   57   48  105  116  116    881 

 AVERAGE       112   63   67   50   45    0    0    0    0    0    0    0    772

 STD DEVN       48   23   53   23   12    0    0    0    0    0    0    0     76
