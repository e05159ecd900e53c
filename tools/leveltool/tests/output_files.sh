#!/bin/sh
# leveltool writes only regular files: a FIFO, a device, a folder or a link at
# the output path is refused with a non-zero exit and left as it was; a write
# that fails (a folder that does not exist) exits non-zero too; a regular
# file, new or old, is written.
#   output_files.sh <leveltool> <level.xml>
tool=$1
level=$2
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$tool" to-text "$level" "$dir/level.txt" || fail "to-text into a new file"
test -s "$dir/level.txt" || fail "to-text wrote nothing"
"$tool" to-level "$dir/level.txt" "$dir/level.xml" || fail "to-level into a new file"
"$tool" to-level "$dir/level.txt" "$dir/level.xml" || fail "to-level over a regular file"

mkfifo "$dir/fifo" || fail "mkfifo"
mkdir "$dir/folder"
echo kept > "$dir/target"
ln -s "$dir/target" "$dir/link"
outputs="fifo folder link"
# A device node of our own (root only), never one of the system's.
if mknod "$dir/device" c 1 3 2>/dev/null; then outputs="$outputs device"; fi

for out in $outputs; do
    for command in to-text to-level; do
        if [ $command = to-text ]; then input=$level; else input=$dir/level.txt; fi
        "$tool" $command "$input" "$dir/$out" 2>"$dir/err" && fail "$command wrote over the $out"
        grep -q "not a regular file" "$dir/err" || fail "$command did not say why it refused the $out"
    done
done
test -p "$dir/fifo" || fail "the FIFO was replaced"
test -d "$dir/folder" || fail "the folder was replaced"
test -L "$dir/link" || fail "the link was replaced"
test "$(cat "$dir/target")" = kept || fail "the link's file was changed"
if [ -e "$dir/device" ]; then test -c "$dir/device" || fail "the device was replaced"; fi

"$tool" to-text "$level" "$dir/missing/level.txt" 2>/dev/null && fail "to-text into a missing folder exited 0"
"$tool" to-level "$dir/level.txt" "$dir/missing/level.xml" 2>/dev/null && fail "to-level into a missing folder exited 0"
echo "leveltool output files: ok"
