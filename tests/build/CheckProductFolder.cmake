# Fails when the product folder holds anything but the product, or misses part of it.
# Inputs: BIN_DIR, EXPECTED (file names).
file(GLOB present RELATIVE ${BIN_DIR} ${BIN_DIR}/*)
set(extra ${present})
list(REMOVE_ITEM extra ${EXPECTED})
set(missing ${EXPECTED})
list(REMOVE_ITEM missing ${present})
if(extra OR missing)
  message(FATAL_ERROR "${BIN_DIR} should hold exactly: ${EXPECTED}\n  not product: ${extra}\n  missing: ${missing}")
endif()
message(STATUS "${BIN_DIR} holds exactly the product")
