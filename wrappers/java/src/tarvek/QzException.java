package tarvek;

/** An error of the solver, as its flat interface reports it. */
public class QzException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    private final int errorCode;
    private final String fileName;
    private final String functionName;
    private final int lineNumber;

    public QzException(int errorCode, String message, String fileName, String functionName, int lineNumber) {
        super(message);
        this.errorCode = errorCode;
        this.fileName = fileName;
        this.functionName = functionName;
        this.lineNumber = lineNumber;
    }

    /** 0 API, 1 FILE, 2 MODEL, 3 CALLBACK, 5 SOLVER, 6 INTERNAL, 7 MODELER. */
    public int getErrorCode() { return errorCode; }

    public String getFileName() { return fileName; }

    /** The flat function that failed, for example "tarvek::qz_solve" or "tarvekblackbox::qzbb_solve". */
    public String getFunctionName() { return functionName; }

    public int getLineNumber() { return lineNumber; }
}
