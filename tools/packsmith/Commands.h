#pragma once
// The operator's tool: one function per sub-command, each taking the arguments
// after the sub-command's name and returning the process exit status.

int cmd_stamp(int argc, char **argv);    // write the settings resource into a launcher
int cmd_show(int argc, char **argv);     // print a launcher's settings back
int cmd_bundle(int argc, char **argv);   // add resources to an executable (used by the build)
int cmd_publish(int argc, char **argv);  // client folder -> update tree
int cmd_serve(int argc, char **argv);    // serve an update tree over HTTP
int cmd_pack(int argc, char **argv);     // folder of PNG files -> image pack
