# `cmake --install BUILD_DIR` into a temporary prefix, then checks the installed tree and runs the
# installed moyin-cli: with a writable program folder the image library lies beside the program;
# with one this user cannot write, in $XDG_DATA_HOME/moyin. Tests run as root in CI, and root
# writes through missing write bits, so as root the read-only run is made as the user "nobody".
# Inputs: BUILD_DIR, APP_ID.
execute_process(COMMAND mktemp -d RESULT_VARIABLE rc OUTPUT_VARIABLE work OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "no temporary folder")
endif()
set(prefix ${work}/prefix)
set(failures)

function(fail text)
  set(failures ${failures} "${text}" PARENT_SCOPE)
endfunction()

macro(finish)
  if(EXISTS ${prefix}/bin)
    file(CHMOD ${prefix}/bin DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  endif()
  file(REMOVE_RECURSE ${work})
  if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "installed program:\n  ${text}")
  endif()
  message(STATUS "installed program works from its prefix")
  return()
endmacro()

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  fail("cmake --install failed: ${err}")
  finish()
endif()

set(expected
    bin/moyin bin/moyin-cli lib/moyin/libgrabber.so lib/moyin/libbass.so share/moyin/Sound.dat
    share/applications/${APP_ID}.desktop share/metainfo/${APP_ID}.metainfo.xml
    share/icons/hicolor/scalable/apps/${APP_ID}.svg share/icons/hicolor/48x48/apps/${APP_ID}.png
    share/icons/hicolor/256x256/apps/${APP_ID}.png share/man/man1/moyin-cli.1.gz share/man/man1/moyin.1.gz
    share/doc/moyin/copyright share/doc/moyin/changelog.gz)
foreach(f IN LISTS expected)
  if(NOT EXISTS ${prefix}/${f})
    fail("missing ${f}")
  endif()
endforeach()
# Nothing of the build tree (tests, tools) comes along.
file(GLOB bin_files RELATIVE ${prefix}/bin ${prefix}/bin/*)
if(NOT bin_files STREQUAL "moyin;moyin-cli")
  fail("bin holds ${bin_files}")
endif()

# The window program finds libgrabber.so in the prefix, not in the build tree.
execute_process(COMMAND ldd ${prefix}/bin/moyin OUTPUT_VARIABLE out)
string(REGEX MATCH "libgrabber.so => ([^ ]+)" line "${out}")
if(NOT CMAKE_MATCH_1)
  fail("ldd does not resolve libgrabber.so:\n${out}")
else()
  file(REAL_PATH ${CMAKE_MATCH_1} found)
  file(REAL_PATH ${prefix}/lib/moyin/libgrabber.so wanted)
  if(NOT found STREQUAL wanted)
    fail("moyin loads ${found} instead of ${wanted}")
  endif()
endif()
if(out MATCHES "not found")
  fail("moyin misses a library:\n${out}")
endif()

# A picture for the library: the installed icon is a PNG.
set(logo ${work}/logo.png)
file(COPY_FILE ${prefix}/share/icons/hicolor/48x48/apps/${APP_ID}.png ${logo})
set(xdg ${work}/xdg)
file(MAKE_DIRECTORY ${xdg} ${work}/home)
set(env ${CMAKE_COMMAND} -E env HOME=${work}/home XDG_DATA_HOME=${xdg} QT_QPA_PLATFORM=offscreen)

# Writable program folder: the library lies beside the program.
execute_process(COMMAND ${env} ${prefix}/bin/moyin-cli library add ${logo} --name first
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  fail("library add (writable) failed: ${err}")
endif()
if(NOT EXISTS ${prefix}/bin/DATA.db3)
  fail("with a writable program folder, DATA.db3 is not beside the program")
endif()
if(EXISTS ${xdg}/moyin/DATA.db3)
  fail("with a writable program folder, DATA.db3 went to the data folder")
endif()
file(REMOVE ${prefix}/bin/DATA.db3)

# Read-only program folder.
file(CHMOD ${prefix}/bin DIRECTORY_PERMISSIONS OWNER_READ OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
           WORLD_READ WORLD_EXECUTE)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(as_user)
if(uid STREQUAL "0")
  find_program(SETPRIV setpriv REQUIRED)
  set(as_user ${SETPRIV} --reuid=nobody --regid=nogroup --clear-groups)
  # "nobody" reaches the prefix and the picture, and owns only its data folder.
  file(CHMOD ${work} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
             WORLD_READ WORLD_EXECUTE)
  file(CHMOD ${xdg} ${work}/home DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
             GROUP_WRITE GROUP_EXECUTE WORLD_READ WORLD_WRITE WORLD_EXECUTE)
  file(CHMOD ${logo} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
foreach(step "add;${logo};--name;second" "list")
  execute_process(COMMAND ${as_user} ${env} ${prefix}/bin/moyin-cli library ${step}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    fail("library ${step} (read-only program folder) failed: ${err}")
  endif()
endforeach()
if(NOT out MATCHES "\tsecond\t48x48")
  fail("the library in the data folder does not list the entry just added: ${out}")
endif()
if(out MATCHES "first")
  fail("the library in the data folder lists an entry of the other library: ${out}")
endif()
if(NOT EXISTS ${xdg}/moyin/DATA.db3)
  fail("with a read-only program folder, DATA.db3 is not in XDG_DATA_HOME/moyin")
endif()
if(EXISTS ${prefix}/bin/DATA.db3)
  fail("with a read-only program folder, DATA.db3 was still written beside the program")
endif()

finish()
