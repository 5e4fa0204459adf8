% ===========================================================================
%  velmor.ctl for Maximus 3.03 for Linux
%
%  Copy it into Velmor's folder (velmor-node.sh and velmor-nightly.sh use
%  /var/max/velmor) and set bbsname and lines. Each keyword is explained in
%  the general example (share/velmor/velmor.ctl) and in velmor.ctl(5); what
%  this file does for that BBS:
%   - aliases on (callusealias, repusealias), as the shipped max.ctl has
%     them: callers see the names that the BBS shows, and only a sysop sees
%     the real name behind an alias;
%   - every report fits the 24-line screen that Maximus gives a new user:
%     no page has more than 22 lines before its prompt, so the BBS's own
%     More prompt never comes first.
%  A file with errors is not used at all: the settings stored from the last
%  good one stay in force, and every error is named, with its line, on the
%  console and in velmor.log.
% ===========================================================================

bbsname        The_Velmor_BBS   % at most 36 characters
lines          1                % nodes; the node report fits up to 5
timeout        6                % tries, 10 seconds apart, for a file in use
hourslastcalls 24
% The BBS's own log of calls ("File Callers etc/callers" in max.ctl, the
% file etc/callers.bbs), relative to this folder: every call is taken in
% from it too, with its whole minutes, and the first run takes in its last
% 90 days.
callerlog      ../etc/callers

twit Twit  a1 Special  disgrace Disgrace  limited Limited  normal Normal
worthy Worthy  privil Privil  favored Favored  extra Extra  clerk Clerk
asstsysop AsstSysop  a2 Special  sysop Sysop  hidden Hidden

% ---------------------------------------------------------------------------
%  Callers lists: today's, yesterday's and the last callers
% ---------------------------------------------------------------------------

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

% 71 columns: 3+1+20+1+16+1+5+1+5+1+5+1+5+1+5
calloptions  no:-3 s:1 name:20 s:1 city:16 s:1 baud:-5 s:1 time:-5 s:1
             onfor:-5 s:1 calls:-5 s:1 dnkb:-5

callerlines      15     % 5 heading lines + 15 callers + 2 = 22 before the prompt
lastcallers      15
local            Local
use24hours       yes
renumbercalls    yes
callnomore       no
callcentreprompt no

% ---------------------------------------------------------------------------
%  Top user lists, the statistics and the information screen
% ---------------------------------------------------------------------------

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

repnomore       no
repcentreprompt no

% ---------------------------------------------------------------------------
%  Usage graphs and the node report
% ---------------------------------------------------------------------------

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

usagelines   15            % 15 rows + 7 = 22 lines before the prompt
usagedays1   7             % the periods the menu's descriptions name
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

% ---------------------------------------------------------------------------
%  Names, masks and who is listed
% ---------------------------------------------------------------------------

namemask     (name_withheld)
citymask     (withheld)
newusermask  *_New_Caller_*

cityhide           yes
callusenamemask    yes
callusehiddennames yes
callusealias       yes     % the BBS runs with aliases
calllistnewusers   yes
callmasknewusers   no

callprivilnewb          twit
callprivilnolista       hidden
callprivilnolistb       twit
callprivilmaskeda       hidden
callprivilmaskedb       twit
callprivilhidden        normal
callprivilshowrealname  sysop   % a sysop sees the real name behind an alias

repusenamemask     yes
repusehiddennames  yes
repusealias        yes     % the BBS runs with aliases
replistnewusers    no

repprivilnolista       hidden
repprivilnolistb       twit
repprivilmaskeda       hidden
repprivilmaskedb       twit
repprivilhidden        normal
repprivilshowrealname  sysop

% End of velmor.ctl
