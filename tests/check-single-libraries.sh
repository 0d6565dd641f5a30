#!/usr/bin/env bash
# check-single-libraries.sh PROGRAM...: each program loads Boost.Python and ZELCore once, as the
# shared libraries, and no other object it loads (nor the program) carries a copy of their
# registries: two copies would split the Python converters and the named data sources.
set -u
status=0
for program in "$@"; do
  deps=$(ldd "$program") || { echo "$program: ldd failed"; status=1; continue; }
  for library in libboost_python libZELCore.so; do
    count=$(grep -c "$library" <<<"$deps")
    if [ "$count" -ne 1 ]; then
      echo "$program: $library loaded $count times"
      status=1
    fi
    if grep "$library" <<<"$deps" | grep -q "not found"; then
      echo "$program: $library not found"
      status=1
    fi
  done
  # The program and every object it loads from the build, with the registries' defining symbols.
  objects=("$program")
  while read -r path; do
    [ -n "$path" ] && objects+=("$path")
  done < <(awk '/=> \// {print $3}' <<<"$deps" | grep -v '^/lib\|^/usr/lib')
  for object in "${objects[@]}"; do
    name=$(basename "$object")
    symbols=$(nm -C --defined-only "$object" 2>/dev/null; nm -C -D --defined-only "$object" 2>/dev/null)
    if [[ "$name" != libZELCore.so* ]] && grep -qE " [TW] ZEL::Core::DataSource::DataSource\(" <<<"$symbols"; then
      echo "$program: $name carries its own copy of ZELCore"
      status=1
    fi
    if grep -qE " [TW] boost::python::converter::registry::lookup\(" <<<"$symbols"; then
      echo "$program: $name carries its own copy of Boost.Python"
      status=1
    fi
  done
  [ $status -eq 0 ] && echo "$program: Boost.Python and ZELCore once each"
done
exit $status
