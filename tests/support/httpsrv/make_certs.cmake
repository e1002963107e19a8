# Makes the test authority and the server certificates of the shared test HTTP server:
#   ca.crt / ca.key              the authority (EC P-256)
#   server.crt / server.key      signed by it for DNS:localhost and IP:127.0.0.1
#   wronghost.crt / wronghost.key signed by it for DNS:elsewhere.invalid only
# Run by ctest as the setup of the fixture "httpsrv_certs": cmake -DOPENSSL=... -DOUT=... -P this.
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")

function(run)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${OUT}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "openssl failed (${rc}): ${ARGN}\n${out}\n${err}")
    endif()
endfunction()

run(${OPENSSL} req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -out ca.crt
    -days 3650 -subj "/CN=qz test authority"
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign")

function(issue name alt)
    file(WRITE "${OUT}/${name}.ext" "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=${alt}\n")
    run(${OPENSSL} req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ${name}.key -out ${name}.csr
        -subj "/CN=${name}")
    run(${OPENSSL} x509 -req -in ${name}.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out ${name}.crt
        -days 3650 -extfile ${name}.ext)
endfunction()

issue(server "DNS:localhost,IP:127.0.0.1")
issue(wronghost "DNS:elsewhere.invalid")
