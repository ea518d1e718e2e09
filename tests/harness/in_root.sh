#!/bin/sh
# in_root.sh ROOT COMMAND...: runs COMMAND inside the Debian root ROOT (its
# own Wine, Xvfb, Openbox) in the folder it was started in, which the root
# holds at the same path (its folders are mounted there, see wineroot.py).
set -e
root=$1
shift
here=$(pwd -P)
exec chroot "$root" /usr/bin/env --chdir="$here" "$@"
