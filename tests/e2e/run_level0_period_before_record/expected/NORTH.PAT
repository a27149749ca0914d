 OUTPUT FROM THE INFILLING/EXTENSION PROGRAM - RAINEX
 THE CONTENTS OF THE FILE NORTH.PAT                               
 AT DATE & TIME Level 0: 1960-1965, before the record of LATE starts             

--------------------------------------------------------------------------------
     NORTH 1960 1965   1155.
    NORTH 1960  121  132   77   70   45  101   88   62  107  107  145   87   1142 
    NORTH 1961  104   67   68   49   36   48   76   97   58  161  122  188   1074 
    NORTH 1962  165   63   51     ?  80  106   49   39   60  185  187  182       ?
    NORTH 1963  151* 138   55   66   47   51   49   91  107  131  147  123   1156*
    NORTH 1964  108   90   82   80   47  106   86   64  107  140  127  152   1189 
    NORTH 1965   99  135   75  102  104   59  106   98   50  185   82  119   1214 

 AVERAGE       124  104    0    0    0   78   75   75    0    0    0  141   1155

 STD DEVN       24   32    0    0    0   26   20   21    0    0    0   35     47
