# SPDX-License-Identifier: GPL-3.0-or-later
# The program's version record: one table, compiled into the program file and written into the
# desktop entry and the AppStream metainfo at build time.
set(BROLT_APP_TITLE "Temra Sound Brolt Player (CD)")
set(BROLT_VERSION_FILE "1.0.0.0")
set(BROLT_VERSION_PRODUCT "1.0.0.0")
set(BROLT_VERSION_LANGUAGE "0x0809")
set(BROLT_VERSION_CODEPAGE "0x04E4")
set(BROLT_VERSION_TABLE_KEY "080904E4")
set(BROLT_VERSION_FLAGS_MASK "0x3F")
set(BROLT_VERSION_FLAGS "0")
set(BROLT_VERSION_OS "0x4")
set(BROLT_VERSION_FILE_TYPE "0x1")
set(BROLT_VERSION_FILE_SUBTYPE "0")
set(BROLT_VERSION_FILE_DATE "0")

set(BROLT_COMPANY_NAME "Zovozerivador Sound Group")
set(BROLT_FILE_DESCRIPTION "Temra Sound Audio CD Player")
set(BROLT_INTERNAL_NAME "Temra's Brolt Player")
set(BROLT_LEGAL_COPYRIGHT "Copyright (C) 2026 Zorvik Zovozerivador")
set(BROLT_LEGAL_TRADEMARKS "Zorvik is a member of the Zovozerivador Sound Group")
set(BROLT_ORIGINAL_FILENAME "")
set(BROLT_PRODUCT_NAME "Temra's Brolt Player (CD)")
set(BROLT_PRODUCT_VERSION "1.0")
set(BROLT_COMMENTS "New versions at https://zbq-zovozerivador.example/")
set(BROLT_ARTWORK_RIGHTS "Artwork (C) 2026 Temra Rudeda")
set(BROLT_EMAIL "contact@zbq-zovozerivador.example")
set(BROLT_GROUP_SLOGAN "Sound you can see")

# The string table in its order, as key and value pairs; the section in the program file and the
# record the program reads are both made from it.
set(BROLT_VERSION_STRINGS
    CompanyName "${BROLT_COMPANY_NAME}"
    FileDescription "${BROLT_FILE_DESCRIPTION}"
    FileVersion "${BROLT_VERSION_FILE}"
    InternalName "${BROLT_INTERNAL_NAME}"
    LegalCopyright "${BROLT_LEGAL_COPYRIGHT}"
    LegalTrademarks "${BROLT_LEGAL_TRADEMARKS}"
    OriginalFilename "${BROLT_ORIGINAL_FILENAME}"
    ProductName "${BROLT_PRODUCT_NAME}"
    ProductVersion "${BROLT_PRODUCT_VERSION}"
    Comments "${BROLT_COMMENTS}"
    Artwork "${BROLT_ARTWORK_RIGHTS}"
    E-Mail "${BROLT_EMAIL}"
    Zovozerivador "${BROLT_GROUP_SLOGAN}")
set(BROLT_VERSION_STRING_LINES "")
set(BROLT_VERSION_STRING_ENTRIES "")
list(LENGTH BROLT_VERSION_STRINGS brolt_count)
math(EXPR brolt_last "${brolt_count} - 1")
foreach(brolt_i RANGE 0 ${brolt_last} 2)
  math(EXPR brolt_j "${brolt_i} + 1")
  list(GET BROLT_VERSION_STRINGS ${brolt_i} brolt_key)
  list(GET BROLT_VERSION_STRINGS ${brolt_j} brolt_value)
  string(REPLACE "\\" "\\\\" brolt_value "${brolt_value}")
  string(REPLACE "\"" "\\\"" brolt_value "${brolt_value}")
  string(APPEND BROLT_VERSION_STRING_LINES "    \"${brolt_key}=${brolt_value}\\n\"\n")
  string(APPEND BROLT_VERSION_STRING_ENTRIES "            {\"${brolt_key}\", \"${brolt_value}\"},\n")
endforeach()

set(BROLT_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/versionrecord.cpp.in ${BROLT_GENERATED_DIR}/versionrecord.cpp @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/brolt-player.desktop.in ${BROLT_GENERATED_DIR}/brolt-player.desktop @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/brolt-player.metainfo.xml.in
               ${BROLT_GENERATED_DIR}/io.example.zbq.BroltPlayer.metainfo.xml @ONLY)
set(BROLT_GENERATED_SOURCES ${BROLT_GENERATED_DIR}/versionrecord.cpp)
set(BROLT_DESKTOP_FILE ${BROLT_GENERATED_DIR}/brolt-player.desktop)
set(BROLT_METAINFO_FILE ${BROLT_GENERATED_DIR}/io.example.zbq.BroltPlayer.metainfo.xml)
