# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages in packages.txt, and in the lists named as arguments, that are
# missing. Sourced by the scripts.
brolt_install_packages() {
    local list missing=()
    list=$(grep -hv '^#' "$(dirname "${BASH_SOURCE[0]}")/packages.txt" "$@" | sed '/^$/d')
    for pkg in $list; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
