bbsname        The_Velmor_BBS
lines          1
timeout        6
hourslastcalls 24
twit       Twit
a1         Special
disgrace   Disgrace
limited    Limited
normal     Normal
worthy     Worthy
privil     Privil
favored    Favored
extra      Extra
clerk      Clerk
asstsysop  AsstSysop
a2         Special
sysop      Sysop
hidden     Hidden
callno         No.      lcyan
callname       Name     yellow
callcity       City     lgreen
callline       Node     lmagenta
callbaud       Speed    lcyan
callbaudk      Speed    lcyan
calltime       Time     white
callonfor      Mins     lgreen
callcalls      Calls    yellow
callprivil     Level    lmagenta
calltotaldnkb  TotDL    lred
calldnkb       DL_KB    lred
calltotalupkb  TotUL    lblue
callupkb       UL_KB    lblue
callspace      _        lgrey
callbaudo      Baud     lcyan
callwrote      Msgs     lgrey
callnodls      DLs      lgrey
callnouls      ULs      lgrey
callleechs     Leech    lgrey
calldrops      Drops    lgrey
callbbs        yellow on blue
calltitle      white on blue
callsubtitle   lcyan
callborder     lblue
callshadow     grey
calltotals     white
callnewuser    lred
calloptions  no:-3 s:1 name:20 s:1 city:16 s:1 baud:-5 s:1 time:-5 s:1
             onfor:-5 s:1 calls:-5 s:1 dnkb:-5
callerlines      0
lastcallers      15
local            Local
use24hours       yes
renumbercalls    yes
callnomore       yes
callcentreprompt no
repbbs       yellow on blue
reptitle     white on blue
repsubtitle  lcyan
repno        lcyan
repname      yellow
repdata      lgreen
repdots      grey
repborder    lblue
repshadow    grey
repfromdate  yellow
repnomore       yes
repcentreprompt no
usagebbs        yellow
usagetitle      white
usagesubtitle   lcyan
usageborder     lblue
usageshadow     grey
usageaxis       lgrey
usageevenbars   lcyan
usageoddbars    cyan
usageavgind     lred
usagelabsides   lgreen
usagelabbottom  lgreen
usagelines   16
usagedays1   7
usagedays2   30
usagedays3   90
usagetitle1  Weekly_Usage
usagetitle2  Monthly_Usage
usagetitle3  Quarterly_Usage
usagehrs    _Hour___00___02___04___06___08___10____12___14___16___18___20___22____
pressenter      white
resetcolour     lgrey
callhiddenname  lmagenta
callhiddencity  lmagenta
rephiddenname   lmagenta
callrealname    lred
reprealname     lred
namemask     (name_withheld)
citymask     (withheld)
newusermask  *_New_Caller_*
cityhide           yes
callusenamemask    yes
callusehiddennames yes
callusealias       no
calllistnewusers   yes
callmasknewusers   no
callprivilnewb          twit
callprivilnolista       hidden
callprivilnolistb       twit
callprivilmaskeda       hidden
callprivilmaskedb       twit
callprivilhidden        normal
callprivilshowrealname  sysop
repusenamemask     yes
repusehiddennames  yes
repusealias        no
replistnewusers    no
repprivilnolista       hidden
repprivilnolistb       twit
repprivilmaskeda       hidden
repprivilmaskedb       twit
repprivilhidden        normal
repprivilshowrealname  sysop
