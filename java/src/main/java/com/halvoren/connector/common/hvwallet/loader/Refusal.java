package com.halvoren.connector.common.hvwallet.loader;

import com.halvoren.connector.common.exception.ConnectorException;

/**
 * Raises the ConnectorException of a refused load. Every class on the way of a successful load
 * raises it only through here, so that none of them needs ConnectorException to be verified: the
 * JVM loads that class only when a load is refused, and a class path without it still loads the
 * library, whose own failures then say that the class is missing.
 */
final class Refusal {
    private Refusal() {}

    /** Never returns; typed so that a caller can write {@code return Refusal.raise(...)}. */
    static <T> T raise(String message) throws ConnectorException {
        throw new ConnectorException(message);
    }

    static <T> T raise(String message, Throwable cause) throws ConnectorException {
        ConnectorException exception = new ConnectorException(message);
        exception.initCause(cause);
        throw exception;
    }
}
