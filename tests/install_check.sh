#!/usr/bin/env bash
# Installs kelvap into a scratch prefix and checks what a user gets: the program, its manual
# page and its shell completions under the prefix, the manual rendering without a warning, and an
# installed program keeping its files in its user's data and configuration directories.
# Usage: install_check.sh build-dir
set -u
build=$1
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvap-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

cmake --install "$build" --prefix "$work/prefix" > /dev/null || fail "cmake --install"
[[ -x $work/prefix/bin/kelvap ]] || fail "no bin/kelvap under the prefix"
manual=$work/prefix/share/man/man1/kelvap.1
[[ -f $manual ]] || fail "no share/man/man1/kelvap.1 under the prefix"
for completion in bash-completion/completions/kelvap zsh/site-functions/_kelvap \
  fish/vendor_completions.d/kelvap.fish; do
  [[ -f $work/prefix/share/$completion ]] || fail "no share/$completion under the prefix"
done

if command -v man > /dev/null; then
  warnings=$(MANWIDTH=80 man --warnings=all -l "$manual" 2>&1 > /dev/null)
  [[ -z $warnings ]] || fail "the manual renders with warnings: $warnings"
  MANWIDTH=80 man -l "$manual" 2> /dev/null | grep -q -- "--dry-run" ||
    fail "the rendered manual does not list --dry-run"
else
  echo "manual page: man is not installed, rendering not checked"
fi

# The prefix belongs to root and is not writable by another user, as under /usr/local.
if [[ $(id -u) -eq 0 ]] && command -v setpriv > /dev/null && id nobody > /dev/null 2>&1; then
  chmod -R a+rX "$work/prefix"
  mkdir -p "$work/user"
  chown nobody "$work/user"
  version=$(cd "$work/user" && env -u KELVAP_HOME HOME="$work/user" XDG_DATA_HOME="$work/user/data" \
    setpriv --reuid=nobody --regid=nogroup --clear-groups "$work/prefix/bin/kelvap" --version)
  grep -q "data files: $work/user/data/kelvap/" <<< "$version" ||
    fail "an installed program does not name the user's data directory: $version"
  grep -q "configuration: $work/user/.config/kelvap/kelvap.cfg" <<< "$version" ||
    fail "an installed program does not name the user's configuration directory: $version"
else
  echo "installed program as another user: needs root, setpriv and the user nobody; not checked"
fi

if [[ $failed -eq 0 ]]; then
  echo "install check passed"
fi
exit $failed
