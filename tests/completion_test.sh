#!/usr/bin/env bash
# The shell completion scripts: bash loads its script and completes options and files; every
# option that --help lists is in the bash, zsh and fish scripts.
# Usage: completion_test.sh path/to/kelvap
set -u

if [[ $# -ne 1 || ! -x $1 ]]; then
  echo "usage: $0 path/to/kelvap" >&2
  exit 2
fi
KELVAP=$1
DIR=$(cd "$(dirname "$0")/../completion" && pwd)
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

registered=$(bash -c "source '$DIR/kelvap.bash' && complete -p kelvap" 2>&1)
[[ $registered == "complete -F _kelvap kelvap" ]] || fail "bash does not register: $registered"

# What bash offers for a word, one offer a line.
offers() {
  (
    cd "$WORK" || exit 1
    bash -c "source '$DIR/kelvap.bash'; COMP_WORDS=(kelvap $1); COMP_CWORD=\$((\${#COMP_WORDS[@]} - 1)); _kelvap; printf '%s\n' \"\${COMPREPLY[@]}\"" 2>&1
  )
}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kelvap-completion.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/roms"
: > "$WORK/roms/Game.nes"
got=$(offers "-re" | sort | tr '\n' ' ')
[[ $got == "-ren -rep -repair -res -resize " ]] || fail "-re offers: $got"
got=$(offers "--d" | tr '\n' ' ')
[[ $got == "--dry-run " ]] || fail "--d offers: $got"
got=$(offers "-c roms/G" | tr '\n' ' ')
[[ $got == "roms/Game.nes " ]] || fail "a path offers: $got"
got=$(offers "--json=roms/G" | tr '\n' ' ')
[[ $got == "--json=roms/Game.nes " ]] || fail "--json= offers: $got"

# Every option --help shows, in each script.
options=$("$KELVAP" --help | grep -oE '^  -[^ ,]+(, -[^ ,]+)*' | tr ',' '\n' | sed -E 's/^ +//; s/\[.*//; s/#$//')
[[ -n $options ]] || fail "no options read from --help"
for option in $options; do
  [[ $option == "--" ]] && continue
  offers "$option" | grep -qxF -- "$option" || fail "bash script does not offer $option"
  grep -qF -- "'${option/\?/\\?}[" "$DIR/_kelvap" || grep -qF -- "'*$option[" "$DIR/_kelvap" ||
    grep -qF -- "'$option=-[" "$DIR/_kelvap" || fail "zsh script lacks $option"
  if [[ $option == --* ]]; then
    fish_form="-l ${option#--} "
  else
    fish_form="-o ${option#-} "
    [[ $option == "-?" ]] && fish_form="-o '?' "
  fi
  grep -qF -- "$fish_form" "$DIR/kelvap.fish" || fail "fish script lacks $option"
done

if [[ $failed -ne 0 ]]; then
  exit 1
fi
echo "completion: all passed"
