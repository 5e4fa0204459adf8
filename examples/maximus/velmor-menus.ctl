% Velmor's reports as menus of Maximus, for etc/menus.ctl.
%
% 1. Copy the sections below into etc/menus.ctl, after the last End Menu.
% 2. In Menu MAIN, add the line
%        Display_Menu    VELMOR          Demoted "Reports"
% 3. In the BBS's folder, compile the menus again:  silt etc/max -m -u
%    (silt is in PREFIX/libexec/maxbbs, with its libraries: set PATH and
%    LD_LIBRARY_PATH first, as the README's step does).
%
% Each report is named without its ".bbs", relative to the BBS's folder,
% in the folder Velmor writes them to (Path Misc, etc/misc/). The first
% letter of a description is its key; this build lays the options out in
% columns of 21 characters and puts a "*" after each key, so a description
% longer than 16 characters wraps. The usage graphs are those of the
% periods of the example control file: 7, 30 and 90 days.
%
% A node's own graphs have a menu of their own, reached through Menu
% VLNODES, where a node's key is its number as one hex digit, as in the
% names of its graph files: 1 to 9, then A for node 10 up to F for node 15
% (no other option of that menu starts with a digit or with A to F; for
% nodes above 15 take other letters, not R). For node 2 copy Menu VLNODE01
% as VLNODE02 with vl_02u1 .. vl_02u3 and "node 2", and add to Menu VLNODES
% the line
%        Display_Menu    VLNODE02        Demoted "2 Node 2 graphs"
% For node 10: Menu VLNODE0A with vl_0Au1 .. vl_0Au3 (the node in two
% upper-case hex digits) and "node 10", and the line
%        Display_Menu    VLNODE0A        Demoted "A Node 10 graphs"

Menu VELMOR
        Title           Velmor reports
        Display_File    etc/misc/vl_today       Demoted "Today's callers"
        Display_File    etc/misc/vl_yeday       Demoted "Yesterday's list"
        Display_File    etc/misc/vl_lastc       Demoted "Last callers"
        Display_File    etc/misc/vl_sys         Demoted "System stats"
        Display_File    etc/misc/vl_calls       Demoted "Calls, top users"
        Display_File    etc/misc/vl_kuls        Demoted "Kb uploaded"
        Display_File    etc/misc/vl_kdls        Demoted "Downloaded Kb"
        Display_File    etc/misc/vl_brati       Demoted "Best file ratio"
        Display_File    etc/misc/vl_wrati       Demoted "Worst file ratio"
        Display_File    etc/misc/vl_use1        Demoted "Usage, week"
        Display_File    etc/misc/vl_use2        Demoted "Month's usage"
        Display_File    etc/misc/vl_use3        Demoted "Quarter's usage"
        Display_File    etc/misc/vl_node        Demoted "Node usage"
        Display_File    etc/misc/vl_info        Demoted "Information"
        Display_Menu    VLNODES                 Demoted "Graphs of nodes"
        Display_Menu    MAIN                    Demoted "Return to main"
End Menu

Menu VLNODES
        Title           Usage of each node
        Display_Menu    VLNODE01                Demoted "1 Node 1 graphs"
        Display_Menu    VELMOR                  Demoted "Reports"
End Menu

Menu VLNODE01
        Title           Node 1 usage
        Display_File    etc/misc/vl_01u1        Demoted "Week on node 1"
        Display_File    etc/misc/vl_01u2        Demoted "Month on node 1"
        Display_File    etc/misc/vl_01u3        Demoted "Quarter, node 1"
        Display_Menu    VLNODES                 Demoted "Return to nodes"
End Menu
