#!/usr/bin/env bash
# One story: the options that `vorn --help` lists are the ones the manual
# page's synopsis and its OPTIONS section name, and the exit statuses that
# --help gives are those of the manual page and the README.
#   bash tests/help_manual.sh BUILD_DIR      (run by CTest from the source folder)
set -uo pipefail
build=${1:-build}
help=$("$build/vorn" --help) || { echo "help_manual: vorn --help failed"; exit 1; }
page=debian/vorn.6

options_in() { grep -o -E '\\?-\\?-[a-z]+(\\?-[a-z]+)*' | sed 's/\\//g' | grep -v -x -- '--help' | sort -u; }
help_options=$(printf '%s\n' "$help" | grep -E '^  --' | options_in)
synopsis=$(sed -n '/^\.SH SYNOPSIS/,/^\.SH /p' "$page" | options_in)
described=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" | grep -A1 '^\.TP' | options_in)

status=0
compare() { # compare WHAT LIST
  local diff
  diff=$(diff <(echo "$help_options") <(echo "$2"))
  if [ -n "$diff" ]; then
    echo "help_manual: --help and $1 differ (< only in --help, > only in $1):"
    echo "$diff" | grep '^[<>]'
    status=1
  fi
}
compare "the manual page's synopsis" "$synopsis"
compare "the manual page's OPTIONS" "$described"

# Exit statuses: each number --help explains is explained in the manual page
# and in the README's table, and no other.
help_statuses=$(printf '%s\n' "$help" | sed -n '/^Exit status:/,$p' | grep -o -E '^  [0-9]+ ' | tr -d ' ' | sort -u)
# compare_statuses WHERE STATUSES
compare_statuses() {
  if [ "$2" != "$help_statuses" ]; then
    echo "help_manual: exit statuses differ: --help has $(paste -sd' ' <<<"$help_statuses"), the $1 $(paste -sd' ' <<<"$2")"
    status=1
  fi
}
compare_statuses page "$(sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$page" | grep -A1 '^\.TP' | grep -o -E '^\.B [0-9]+$' |
  grep -o -E '[0-9]+' | sort -u)"
compare_statuses readme "$(sed -n '/^| status | when |/,/^$/p' README.md | grep -o -E '^\| [0-9]+ ' | tr -d '| ' | sort -u)"
[ "$status" -eq 0 ] && echo "help_manual: $(echo "$help_options" | wc -l) options and $(wc -w <<<"$help_statuses") exit statuses agree"
exit $status
