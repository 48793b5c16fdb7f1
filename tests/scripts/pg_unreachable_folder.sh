#!/usr/bin/env bash
# scripts/pg started by root in a folder that the server's user cannot reach
# (below a 0700 folder, as root's home is): the server runs all the same, and
# its stop leaves nothing behind.
set -euo pipefail
root=${1:?source folder}
[[ $(id -u) -eq 0 ]] || { echo "not root: the server's user is this one"; exit 77; }
top=$(mktemp -d) # 0700
trap 'rm -rf "$top"' EXIT
conninfo=$("$root/scripts/pg" start "$top/pg")
[[ $(psql -X -Atq -d "$conninfo" -c "select 1") == 1 ]]
elsewhere=$(cat "$top/pg/elsewhere")
"$root/scripts/pg" stop "$top/pg"
[[ ! -e $elsewhere && ! -e $top/pg ]]
