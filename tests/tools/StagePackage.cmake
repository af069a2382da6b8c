# Lays out a folder as the release package holds the inspector: the program and the
# plug-in side by side, the sample libraries and a lab.txt in samplelab/. The lab is
# another than the built-in one, so that a test sees which of the two was read.
#   -DFOLDER=<folder> -DINSPECTOR=<exe> -DPLUGIN=<dll> -DLIBRARIES=<dll;dll;dll>
#   -DLAB=<lab file to put in as samplelab/lab.txt>
string(REPLACE "@@" ";" LIBRARIES "${LIBRARIES}")
file(REMOVE_RECURSE ${FOLDER})
file(COPY ${INSPECTOR} ${PLUGIN} DESTINATION ${FOLDER})
file(COPY ${LIBRARIES} DESTINATION ${FOLDER}/samplelab)
configure_file(${LAB} ${FOLDER}/samplelab/lab.txt COPYONLY)
