# Install rules and the Debian package.
#
# `cmake --install <build> --prefix <dir>` puts the application folder, laid out exactly as the
# `stage` target lays out <build>/app, at <dir>/opt/tolvane, with the menu entry and its icon under
# <dir>/usr/share and the command that sets the administrator code at <dir>/usr/sbin. The program
# finds that folder as its own executable's folder.
#
# The package (cpack -G DEB) installs it at /opt/tolvane, owned by root and read-only for everyone.
# The files the exam station keeps (administrator code, range settings, records, and the roster the
# school puts there) live in TOLVANE_STATE_DIR, a folder of root and the system group `tolvane`
# (2770), which no person belongs to. The only program that enters it is the store helper
# tolvane-store, installed setgid to that group (the postinst sets it with dpkg-statoverride); its
# configuration file beside it names the folder, which it reaches directly. Users never write
# there themselves, so nothing in it is theirs to plant.
#
# Included from src/app/CMakeLists.txt after the `stage` target, whose APP_DIR it installs.

include_guard(GLOBAL)

set(TOLVANE_INSTALL_DIR opt/tolvane)
set(TOLVANE_STATE_DIR /var/lib/tolvane CACHE PATH
    "Folder of the files the packaged program keeps (administrator code, range settings, records, roster)")

# Files the program keeps, relative to its application folder. Never installed: a staged folder
# the program has run in holds them too.
set(TOLVANE_WRITTEN_FILES
    "Tolvane考试系统.dat"
    "docdata/Tolvane考试范围设置.dat"
    "docdata/Tolvane考试记录.dat"
    "docdata/Tolvane备考档案.XLS")

# Installing copies the staged folder, so it must hold what was built last: the stage target's
# copies of the program and its helpers are compared with the built ones.
install(CODE "
  foreach(pair \"$<TARGET_FILE:tolvane>|${APP_DIR}/tolvane\"
               \"$<TARGET_FILE:tolvane-examiner>|${APP_DIR}/$<TARGET_FILE_NAME:tolvane-examiner>\"
               \"$<TARGET_FILE:tolvane-store>|${APP_DIR}/$<TARGET_FILE_NAME:tolvane-store>\"
               \"$<TARGET_FILE:tolvane-roster>|${APP_DIR}/$<TARGET_FILE_NAME:tolvane-roster>\"
               \"$<TARGET_FILE:xlsread>|${APP_DIR}/$<TARGET_FILE_NAME:xlsread>\"
               \"$<TARGET_FILE:chmread>|${APP_DIR}/$<TARGET_FILE_NAME:chmread>\")
    string(REPLACE \"|\" \";\" pair \"\${pair}\")
    list(GET pair 0 built)
    list(GET pair 1 staged)
    set(same FALSE)
    if(EXISTS \"\${built}\" AND EXISTS \"\${staged}\")
      file(SHA256 \"\${built}\" built_sum)
      file(SHA256 \"\${staged}\" staged_sum)
      if(built_sum STREQUAL staged_sum)
        set(same TRUE)
      endif()
    endif()
    if(NOT same)
      message(FATAL_ERROR \"\${staged} is missing or older than the build: \"
                          \"run `cmake --build ${CMAKE_BINARY_DIR} --target stage` first\")
    endif()
  endforeach()")

# The staged folder, less the files a run left there and the two roster readers, which get
# permissions of their own below.
set(staged_excludes)
foreach(written IN LISTS TOLVANE_WRITTEN_FILES)
  get_filename_component(name "${written}" NAME)
  list(APPEND staged_excludes PATTERN "${name}" EXCLUDE)
endforeach()
foreach(name tolvane-roster xlsread tolvane-store.conf)
  list(APPEND staged_excludes PATTERN "${name}" EXCLUDE)
endforeach()
list(APPEND staged_excludes REGEX "/\\.[^/]*\\.lock$" EXCLUDE REGEX "/\\.[^/]*\\.tmp-[^/]*$" EXCLUDE)
install(DIRECTORY ${APP_DIR}/ DESTINATION ${TOLVANE_INSTALL_DIR} USE_SOURCE_PERMISSIONS ${staged_excludes})

# The roster reader and the .xls reader under it run as the user who signs in, with the roster's
# bytes: executable but not readable by others, so the system keeps every user from looking into
# them while they run (no tracing, no reading of their memory).
install(PROGRAMS ${APP_DIR}/tolvane-roster ${APP_DIR}/xlsread DESTINATION ${TOLVANE_INSTALL_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)

# The store helper's configuration: the state folder, reached directly.
file(WRITE ${CMAKE_BINARY_DIR}/packaging/tolvane-store.conf "${TOLVANE_STATE_DIR}\n")
install(FILES ${CMAKE_BINARY_DIR}/packaging/tolvane-store.conf DESTINATION ${TOLVANE_INSTALL_DIR})

# `sudo tolvane-admin-code`: the administrator code, set by root.
configure_file(${PROJECT_SOURCE_DIR}/packaging/tolvane-admin-code.in ${CMAKE_BINARY_DIR}/packaging/tolvane-admin-code @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/packaging/tolvane-admin-code DESTINATION usr/sbin)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/tolvane.desktop ${PROJECT_SOURCE_DIR}/packaging/tolvane-examiner.desktop
        DESTINATION usr/share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tolvane.png
        DESTINATION usr/share/icons/hicolor/128x128/apps)

# The package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Tolvane)
set(CPACK_PACKAGE_CONTACT "Tolvane考试系统 <tolvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tolvane考试系统：机动车驾驶人科目一理论考试的练习与模拟考试")
set(CPACK_PACKAGE_DESCRIPTION
    "学员按章节练习，教员组卷并举行模拟考试，考官按备考档案签到考生并保存考试记录。\n程序装在 /opt/tolvane；考试记录、考试范围设置、管理员代码和备考档案保存在 ${TOLVANE_STATE_DIR}，\n只有存储助手 tolvane-store 能读写。管理员代码由 root 用 tolvane-admin-code 设置。")
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps; besides them: the group (adduser), the state folder's
# default access list (acl), the question for the administrator code at installation (debconf),
# and a Chinese font, since every text the program shows is Chinese.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "adduser, acl, debconf (>= 0.5) | debconf-2.0, fonts-arphic-uming | fonts-noto-cjk | fonts-wqy-zenhei | fonts-wqy-microhei")
# Chinese texts of Qt's own buttons and dialogs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
# The maintainer scripts name the state folder and the application folder.
foreach(script config postinst postrm)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${script}.in ${CMAKE_BINARY_DIR}/packaging/${script} @ONLY)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/packaging/templates ${CMAKE_BINARY_DIR}/packaging/templates COPYONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_BINARY_DIR}/packaging/config
    ${CMAKE_BINARY_DIR}/packaging/templates
    ${CMAKE_BINARY_DIR}/packaging/postinst
    ${CMAKE_BINARY_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
