# bash completion for kelvap: options, and files or directories for the paths.
_kelvap() {
  local cur prev
  cur="${COMP_WORDS[COMP_CWORD]}"
  prev="${COMP_WORDS[COMP_CWORD-1]}"
  local opts="-c -i -b -o -ren -rep -repair -res -resize -ips -sort -m -f -u -sub -missing
    -nobackup -log -q -doall -dbase -dbase2 -h -? -help --help --version --dry-run --import
    --json --json= --undo --history --base --verify-archives --7z-to-zip"
  if [[ "$prev" == "--import" ]]; then
    COMPREPLY=($(compgen -f -- "$cur"))
    return
  fi
  if [[ "$prev" == "--base" ]]; then
    COMPREPLY=($(compgen -d -- "$cur"))
    return
  fi
  # The report's file after "--json=", which bash may give as a word of its own after "=".
  if [[ "$cur" == --json=* ]]; then
    COMPREPLY=($(compgen -f -P --json= -- "${cur#--json=}"))
    return
  fi
  if [[ "$prev" == "=" && "${COMP_WORDS[COMP_CWORD-2]}" == "--json" ]]; then
    COMPREPLY=($(compgen -f -- "$cur"))
    return
  fi
  if [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "$opts" -- "$cur"))
    return
  fi
  COMPREPLY=($(compgen -f -- "$cur"))
  compopt -o filenames 2>/dev/null
}
complete -F _kelvap kelvap
