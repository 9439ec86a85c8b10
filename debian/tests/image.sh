# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the tests: make_image FILE writes a 16 MiB image whose MBR holds
# entry 1, active Linux (0x83), and entry 2, NTFS (0x07), of 8192 sectors
# each from sectors 2048 and 10240; in_terminal FILE KEYS... runs
# vastrel-image FILE in an 80 x 25 pseudo-terminal (script, from bsdutils)
# with TERM=xterm, typing each KEYS a second apart, and leaves the screen's
# bytes in FILE.screen and the status in $status.
set -eu
# le32 N: N as four bytes, least significant first, as printf escapes.
le32() { printf '\\%03o\\%03o\\%03o\\%03o' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }
make_image() {
  truncate -s 16M "$1"
  {
    printf '\200\000\000\000\203\000\000\000'; printf "$(le32 2048)$(le32 8192)"
    printf '\000\000\000\000\007\000\000\000'; printf "$(le32 10240)$(le32 8192)"
    head -c 32 /dev/zero
    printf '\125\252'
  } | dd of="$1" bs=1 seek=446 conv=notrunc status=none
}
in_terminal() {
  file=$1
  shift
  status=0
  {
    sleep 2
    for key in "$@"; do
      printf "$key"
      sleep 1
    done
    sleep 2
  } | TERM=xterm script --quiet --return --command "stty rows 25 cols 80; exec vastrel-image '$file'" \
    "$file.screen" >/dev/null || status=$?
}
