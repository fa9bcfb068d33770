# shellcheck shell=bash disable=SC2154
# Sourced by the checks that compare a package written on Windows with one
# written on Linux (windows/cli_check.sh, windows/desktop_check.sh). Needs
# $work, a scratch folder of the caller's.

# A package in a form two runs can agree on: the pictures beside the package
# are named from the time of the run, so each name becomes the digest of its
# picture; the package's own folder (as its system writes it) becomes HOME;
# property ids made up for unknown properties are random, so they become
# PID; and the rows come in the order the workers finished them, so they are
# sorted (a row may span lines inside quotes).
normalised() { # package, the folder its paths start from, that folder as Windows names it (or "")
  local package="$1" home="$2" windows_home="$3" folder="${1%.*}" script="$work/names.sed"
  : >"$script"
  local picture name digest
  while IFS= read -r -d '' picture; do
    name="$(basename "$picture")"
    name="${name%.*}"
    digest="$(sha256sum "$picture" | cut -c1-64)"
    echo "s/$name/$digest/g" >>"$script"
  done < <(find "$folder" -maxdepth 1 -type f -print0)
  # The package is GBK: so are the folder names to find in it.
  escape() { printf '%s' "$1" | iconv -f UTF-8 -t GBK | sed 's/[][\\/.*^$]/\\&/g'; }
  if [ -n "$windows_home" ]; then
    echo "s/$(escape "$windows_home")/HOME/g" >>"$script"
    echo "s/$(escape "${windows_home//\\//}")/HOME/g" >>"$script"
  fi
  echo "s/$(escape "$home")/HOME/g" >>"$script"
  if [ -n "$windows_home" ]; then
    # A drive path in a file address has three slashes, and separators
    # inside the package's folder are backslashes.
    echo 's#file:///HOME#file://HOME#g' >>"$script"
    echo ':separators' >>"$script"
    echo 's#\(HOME[^"<\\]*\)\\#\1/#' >>"$script"
    echo 't separators' >>"$script"
  fi
  echo 's/\b999[0-9]\{5\}\b/PID/g' >>"$script"
  LC_ALL=C sed -f "$script" "$package" | LC_ALL=C awk -v header="$(head -c 7 "$package" | grep -q '^version' && echo 3 || echo 1)" '
    NR <= header { print; next }
    { row = row $0; if (gsub(/"/, "\"", row) % 2 == 1) { row = row "\n"; next } print row | "LC_ALL=C sort"; row = "" }
    END { fflush(); close("LC_ALL=C sort") }'
}
# Every picture as "digest relative-path", with the time-based names left out.
pictures() { # picture folder
  (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum |
    awk '{ path = $2; if (path ~ /^\.\/[^\/]*$/) path = "(named by time)"; print $1, path }' | sort)
}

