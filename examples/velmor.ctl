% ===========================================================================
%  velmor.ctl -- sample control file for Velmor/2
%
%  Copy this file as "velmor.ctl" into the directory the program runs in
%  and edit it. The program re-reads it by itself after every edit (it
%  compares the file's time with that of velmor.cfg); the report letter C
%  forces a re-read. A keyword you delete keeps its last value until
%  velmor.cfg is rebuilt (delete velmor.cfg to start from scratch).
%
%  The language, in short (docs/control-file.md has the details):
%   - Words are separated by blanks, tabs and line ends; lines mean nothing.
%   - A word is at most 256 characters. Write an underscore for a blank:
%     The_Velmor_BBS is read as "The Velmor BBS".
%   - Keywords and colour words may be written in any case; texts keep
%     their case.
%   - A % where a word would begin starts a comment up to the end of the
%     line. A % inside a word is an ordinary character.
%   - Colours: a colour word, optionally "on" and a background colour,
%     optionally "blink":   yellow   white on blue   lred blink
%     Colour words: black blue green cyan red magenta brown lgrey grey
%                   lblue lgreen lcyan lred lmagenta yellow white
%     A background from grey to white also sets the blink bit on most
%     screens; keep backgrounds to black .. lgrey.
%   - Privilege rules: level, level/keys or /keys (see the rules section).
%   - #include file_name reads another control file at that point (one
%     level only; an include inside an included file is an error).
%   - A file with errors is not used at all: the settings stored from the
%     last good one stay in force until it is put right. Every error is
%     named, with its line, on the console and in the log, in one run (use
%     /f and /l9 to see a trace of every statement).
% ===========================================================================

% #include my_colours.ctl       % e.g. keep your colour scheme in its own file

% ---------------------------------------------------------------------------
%  The system
% ---------------------------------------------------------------------------

bbsname        The_Velmor_BBS   % report headings, at most 36 characters
lines          1                % number of nodes (lines): USAGE01.DAT and up
timeout        6                % tries, 10 seconds apart, to open a file that
                                % another node holds (6 = one minute)
hourslastcalls 24               % kept in the settings; no report uses it
% callerlog    /bbs/callers      % the BBS's own log of calls (File Callers in
                                % max.ctl; .bbs is added, * is the node): every
                                % call is taken in from it too, with its whole
                                % minutes, and the first run takes in 90 days

% ---------------------------------------------------------------------------
%  Privilege names: how the Level column of the callers lists names each
%  Maximus privilege level (at most 40 characters each). a1 and a2 are the
%  levels that Maximus leaves unnamed, between twit and disgrace and
%  between asstsysop and sysop.
% ---------------------------------------------------------------------------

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

% ---------------------------------------------------------------------------
%  Callers lists (today's, yesterday's and the last callers)
%
%  Each column keyword takes the column's heading label and its colour.
%  Labels are cut to the column's width; a label of _ is a blank.
% ---------------------------------------------------------------------------

callno         No.      lcyan      % the caller's number
callname       Name     yellow     % name (or alias, or a mask)
callcity       City     lgreen
callline       Node     lmagenta   % the node the call came in on
callbaud       Speed    lcyan      % 9600, or 14.4k from 10000 up
callbaudk      Speed    lcyan      % always in k: 9.6k, 14.4k
calltime       Time     white      % log-on time
callonfor      Mins     lgreen     % minutes online (h:mm from an hour up)
callcalls      Calls    yellow     % the caller's total calls
callprivil     Level    lmagenta   % privilege name, from the names above
calltotaldnkb  TotDL    lred       % total KB downloaded (in m when too wide)
calldnkb       DL_KB    lred       % KB downloaded today
calltotalupkb  TotUL    lblue      % total KB uploaded
callupkb       UL_KB    lblue      % no value in the caller records
callspace      _        lgrey      % label and colour of the gaps (s)
callbaudo      Baud     lcyan      % the speed as a plain number
callwrote      Msgs     lgrey      % these five have a label and a width
callnodls      DLs      lgrey      % but no value in the caller records:
callnouls      ULs      lgrey      % their cells stay empty
callleechs     Leech    lgrey
calldrops      Drops    lgrey

callbbs        yellow on blue      % the BBS name in the heading
calltitle      white on blue       % the report title beside it
callsubtitle   lcyan               % the column-heading line
callborder     lblue               % the frame
callshadow     grey                % the shadow right of and under the frame
calltotals     white               % accepted; no report uses it
callnewuser    lred                % the name of a new user

% The columns, left to right: a column word, optionally :width. A negative
% width right-aligns the column (numbers); "s:n" is a blank gap n wide. At
% most 21 entries. A word without a width gets width 0 and takes no room;
% "s" without a width ends the list there.
%
% Column words: no name city line baud baudk time onfor calls priv tdnkb
%               dnkb tupkb upkb s baudo wrote nodls nouls leechs drops
%
% The report is as wide as the sum of the widths (gaps included), plus the
% two frame bars and two columns of shadow, and is centred in 75 columns.
% Keep the sum at 75 or less; this list makes 71:
%   3+1+20+1+16+1+5+1+5+1+5+1+5+1+5 = 71

calloptions  no:-3 s:1 name:20 s:1 city:16 s:1 baud:-5 s:1 time:-5 s:1
             onfor:-5 s:1 calls:-5 s:1 dnkb:-5

callerlines      15     % callers per page; 0 puts everyone on one page.
                        % A page is 5 heading lines, the callers, 2 of frame
                        % and shadow, then the prompt: 15 makes 22 lines
                        % before the prompt. Maximus pauses with its own
                        % More prompt after 23 lines of a 24-line screen
                        % (the screen length of a new user), so keep it at
                        % 15 or less
lastcallers      15     % callers kept in the last callers list
local            Local  % shown in the speed columns for a local log-on
use24hours       yes    % 13:05 instead of 1:05p (needs a time column of 5)
renumbercalls    yes    % number listed callers 1, 2, 3 ... instead of
                        % by their place in the day's file
callnomore       no     % yes turns the BBS's own "More?" prompts off while
                        % the list is shown: a long list then scrolls past
callcentreprompt no     % centre the closing "press enter" prompt

% ---------------------------------------------------------------------------
%  Top user lists and the statistics report
% ---------------------------------------------------------------------------

repbbs       yellow on blue    % the BBS name in the heading
reptitle     white on blue     % the report title beside it
repsubtitle  lcyan             % column headings and row labels
repno        lcyan             % the place numbers
repname      yellow            % the names
repdata      lgreen            % the figures
repdots      grey              % the dotted leaders between name and figure
repborder    lblue             % the frame
repshadow    grey              % the shadow
repfromdate  yellow            % the date the statistics count from

repnomore       no     % yes turns the BBS's "More?" prompts off in these and
                       % every other report that is no callers list: a report
                       % taller than the screen (the node report of 6 nodes
                       % or more: 11 lines and 2 a node) then scrolls its
                       % title away
repcentreprompt no     % centre the closing prompt of these reports

% ---------------------------------------------------------------------------
%  Usage graphs (letters U and O)
% ---------------------------------------------------------------------------

usagebbs        yellow     % the BBS name in the heading
usagetitle      white      % the graph's title
usagesubtitle   lcyan      % "(Last nn Days)"
usageborder     lblue      % the frame
usageshadow     grey       % the shadow
usageaxis       lgrey      % the axis
usageevenbars   lcyan      % bars of the even hours
usageoddbars    cyan       % bars of the odd hours
usageavgind     lred       % the "<*" mark at the average
usagelabsides   lgreen     % the percentages on the left
usagelabbottom  lgreen     % the hour line below (usagehrs)

usagelines   15            % rows of bars, 5 to 50; a graph is 7 lines more,
                           % so 15 makes 22 lines before the prompt, which
                           % fits a 24-line screen without the BBS's More
usagedays1   7             % days of graph 1; 0 leaves the graph out
usagedays2   30
usagedays3   90
usagetitle1  Weekly_Usage  % titles, at most 22 characters to fit the heading
usagetitle2  Monthly_Usage
usagetitle3  Quarterly_Usage

% The line under the graph, between the frame bars: exactly 70 characters
% (underscores are blanks), or the frame does not close. The bars of the
% hours start in column 9 of it, two columns for an even hour, three for an
% odd one and one more blank after hour 11; these labels stand under the
% bars of the even hours.
%            1111111111222222222233333333334444444444555555555566666666667
%   1234567890123456789012345678901234567890123456789012345678901234567890
usagehrs    _Hour___00___02___04___06___08___10____12___14___16___18___20___22____

% ---------------------------------------------------------------------------
%  Shared colours
% ---------------------------------------------------------------------------

pressenter      white      % the closing "press enter" prompt
resetcolour     lgrey      % the colour left set after a report
callhiddenname  lmagenta   % a masked name in the callers lists
callhiddencity  lmagenta   % a masked city in the callers lists
rephiddenname   lmagenta   % a masked name in the top lists
callrealname    lred       % the real-name row of the callers lists
reprealname     lred       % the real name in the top lists

% ---------------------------------------------------------------------------
%  Names, masks and who is listed
%
%  A rule is "level", "level/keys" or "/keys":
%   - level is a privilege word (twit .. hidden, as above);
%   - keys are the Maximus keys 1-8 and A-X, as in "sysop/ab"; a rule with
%     keys only applies to users who hold all of them;
%   - "/keys" alone ignores the privilege: "/x" means every user with key X,
%     and "/" alone means every user.
%  Each rule is tested either "at or above" its level or "below" it, as its
%  name says (a = at or above, b = below). A rule that is never set counts
%  as "disgrace, no keys": as a nolista rule that would leave out everybody
%  from disgrace up, so set every rule, as this file does.
%
%  For each caller the callers lists decide, in this order:
%   1. new user (first call, or callprivilnewb matches): left out unless
%      calllistnewusers is yes; shown under newusermask when
%      callmasknewusers is yes;
%   2. left out when callprivilnolista or callprivilnolistb matches;
%   3. masked when callprivilmaskeda or callprivilmaskedb matches, or when
%      callprivilhidden matches, the user asked to be hidden and
%      callusehiddennames is yes;
%   4. a masked caller is shown as namemask (and citymask when cityhide is
%      yes) when callusenamemask is yes, and left out otherwise.
%  The top lists decide the same way with the rep... settings (no new-user
%  mask and no city there).
% ---------------------------------------------------------------------------

namemask     (name_withheld)  % at most 20 characters
citymask     (withheld)       % at most 20 characters
newusermask  *_New_Caller_*   % at most 20 characters

cityhide           yes   % a masked caller's city is masked too
callusenamemask    yes   % show masked callers as namemask (no: leave out)
callusehiddennames yes   % honour the users' "hide me" flag
callusealias       no    % show aliases instead of names
calllistnewusers   yes   % list callers on their first call
callmasknewusers   no    % ... under newusermask when yes

% Callers lists:
callprivilnewb          twit    % new users besides first callers: those
                                % below twit, i.e. nobody; "limited" would
                                % also count twit, a1 and disgrace as new
callprivilnolista       hidden  % leave out the hidden level
callprivilnolistb       twit    % leave out those below twit: nobody; use
                                % "disgrace" to leave out twits
callprivilmaskeda       hidden  % mask from hidden up: nobody beyond those
                                % already left out
callprivilmaskedb       twit    % mask those below twit: nobody
callprivilhidden        normal  % from normal up a user may ask to be hidden
callprivilshowrealname  sysop   % sysops see the real name behind an alias
                                % (level only; "hidden" turns it off)

repusenamemask     yes   % show masked users as namemask (no: leave out)
repusehiddennames  yes   % honour the users' "hide me" flag
repusealias        no    % show aliases instead of names
replistnewusers    no    % leave users with one call out of the top lists

% Top lists:
repprivilnolista       hidden
repprivilnolistb       twit
repprivilmaskeda       hidden
repprivilmaskedb       twit
repprivilhidden        normal
repprivilshowrealname  sysop

% End of velmor.ctl
