# Every text of the sources has its English: lupdate runs over src/ into a copy of the .ts file,
# and any message it leaves untranslated (a text added or changed since) is listed.
#   cmake -DLUPDATE=... -DSOURCE_DIR=... -DTS=... -DWORK=... -P TranslationsComplete.cmake
file(MAKE_DIRECTORY ${WORK})
get_filename_component(name ${TS} NAME)
file(COPY_FILE ${TS} ${WORK}/${name})
execute_process(COMMAND ${LUPDATE} -no-obsolete -locations none -source-language zh_CN -target-language en
                        -I ${SOURCE_DIR}/src ${SOURCE_DIR}/src -ts ${WORK}/${name}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${rc}): ${out}${err}")
endif()
file(READ ${WORK}/${name} ts)
string(REGEX MATCHALL "<source>[^<]*</source>[ \t\r\n]*(<comment>[^<]*</comment>[ \t\r\n]*)?<translation type=\"unfinished\"" missing "${ts}")
list(LENGTH missing count)
string(REGEX MATCHALL "<message" messages "${ts}")
list(LENGTH messages total)
if(total LESS 100)
  message(FATAL_ERROR "only ${total} messages found in ${SOURCE_DIR}/src: are the texts marked for translation?")
endif()
if(count GREATER 0)
  string(REPLACE ";" "\n" missing "${missing}")
  message(FATAL_ERROR "${count} of ${total} texts have no English in ${TS}; run the moyin_lupdate target and translate:\n${missing}")
endif()
message(STATUS "all ${total} texts translated")
