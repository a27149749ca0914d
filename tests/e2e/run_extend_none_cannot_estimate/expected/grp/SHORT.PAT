 OUTPUT FROM THE INFILLING/EXTENSION PROGRAM - RAINEX
 THE CONTENTS OF THE FILE SHORT.PAT                               
 AT DATE & TIME No extension; April of SHORT never observed                      

--------------------------------------------------------------------------------
     SHORT 1990 1999       ?
    SHORT 1990     ?    ?    ?    ?    ?    ?    ?    ?    ?    ?    ?    ?      ?
    SHORT 1991     ?    ?    ?    ?    ?    ?    ?    ?    ?    ?    ?    ?      ?
    SHORT 1992     ?    ?    ?    ?    ?    ?    ?    ?    ?    ?    ?    ?      ?
    SHORT 1993   76  173   71     ?  68  133   97   19  119  135   56   52       ?
    SHORT 1994   87   30  108     ?   9  117   25  106  121  104  159  112       ?
    SHORT 1995   71  154  159     ?  25   89   12  120  135   14  180  135       ?
    SHORT 1996  125  126   21M    ?  28   65   67   46   88  155  116  172       ?
    SHORT 1997  118  171   84     ?  44  127  106   24  143   40   71  112       ?
    SHORT 1998     ?    ?    ?    ?    ?    ?    ?    ?    ?    ?    ?    ?      ?
    SHORT 1999     ?    ?    ?    ?    ?    ?    ?    ?    ?    ?    ?    ?      ?

 AVERAGE        95  130   88    ?    0    0    0    0    0    0    0    0      ?

 STD DEVN       22   53   45    ?    0    0    0    0    0    0    0    0      ?
