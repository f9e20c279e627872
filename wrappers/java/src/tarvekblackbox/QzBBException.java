package tarvekblackbox;

import tarvek.QzException;

/** An error of the black-box solver, as its flat interface reports it: a kind of solver error. */
public class QzBBException extends QzException {
    private static final long serialVersionUID = 1L;

    public QzBBException(int errorCode, String message, String fileName, String functionName, int lineNumber) {
        super(errorCode, message, fileName, functionName, lineNumber);
    }
}
