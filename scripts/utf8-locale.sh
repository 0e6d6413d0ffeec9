# Sourced by the scripts that build, test or run Windows programs under Wine.
# Wine maps Windows file names to Unix ones through the locale's character
# set, so without a UTF-8 locale no name outside ASCII can be created. When
# the locale in force (LC_ALL, else LC_CTYPE, else LANG) is not UTF-8, or names
# one the system does not have, everything below runs in C.UTF-8, which every
# Debian 12 has; a working UTF-8 locale of the caller is kept.
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
  export LC_ALL=C.UTF-8
fi
