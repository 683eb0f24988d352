# cmake -DPROGRAM=linked -DHEAD=bundle/parcel -DHEAD_SIZE=53248 -P PadHead.cmake
# Writes HEAD: PROGRAM followed by zero bytes up to exactly HEAD_SIZE bytes.
# Fails, leaving no HEAD, when PROGRAM is larger than that.
file(SIZE "${PROGRAM}" size)
if(size GREATER HEAD_SIZE)
  file(REMOVE "${HEAD}")
  math(EXPR over "${size} - ${HEAD_SIZE}")
  message(FATAL_ERROR
    "The launcher has outgrown its head: ${PROGRAM} is ${size} bytes, ${over} more than the "
    "${HEAD_SIZE} bytes before the mix of a self-extracting file. Find what the link pulled in "
    "(-Wl,-Map) and keep it out.")
endif()
file(COPY_FILE "${PROGRAM}" "${HEAD}.part")
execute_process(COMMAND truncate -s "${HEAD_SIZE}" "${HEAD}.part" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE "${HEAD}.part")
  message(FATAL_ERROR "cannot pad ${HEAD}.part to ${HEAD_SIZE} bytes (truncate: ${rc})")
endif()
file(CHMOD "${HEAD}.part" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(RENAME "${HEAD}.part" "${HEAD}")
message(STATUS "parcel: ${size} bytes of program, padded to ${HEAD_SIZE}")
